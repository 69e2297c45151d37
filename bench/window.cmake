qlm_bench(bench_window qlm_appcore Qt6::Test)
# The program started from outside is started as the desktop entry starts it: through qlmstart.
add_dependencies(bench_window qlmstart)
target_compile_definitions(bench_window PRIVATE QLM_QLMSTART="$<TARGET_FILE:qlmstart>")
