qlm_bench(bench_adrnote qlm_appcore Qt6::Test)
