# Whole processes of qlmtool beside abook: needs the qlmtool of the same tree and the generator of
# abook's file beside this list.
qlm_bench(bench_peer Qt6::Core)
add_dependencies(bench_peer qlmtool)
target_compile_definitions(bench_peer PRIVATE
  QLM_QLMTOOL="$<TARGET_FILE:qlmtool>"
  QLM_MAKE_ABOOK="${CMAKE_CURRENT_SOURCE_DIR}/make-abook.py")
