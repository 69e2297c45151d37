qlm_bench(bench_detailnote qlm_appcore Qt6::Test)
