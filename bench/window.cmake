qlm_bench(bench_window qlm_appcore Qt6::Test)
