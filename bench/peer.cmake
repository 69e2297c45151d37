# Whole processes of qlmtool beside abook: needs the qlmtool of the same tree and the generator of
# abook's file beside this list.
qlm_bench(bench_peer Qt6::Core)
# qlmtool as it is run: through its starter in the build tree (qlmstart, then the tool).
add_dependencies(bench_peer qlmtool qlmstart)
target_compile_definitions(bench_peer PRIVATE
  QLM_QLMTOOL="${CMAKE_BINARY_DIR}/qlmtool"
  QLM_MAKE_ABOOK="${CMAKE_CURRENT_SOURCE_DIR}/make-abook.py")
