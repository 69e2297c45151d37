qlm_bench(bench_filters qlm_appcore)
