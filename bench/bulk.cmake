qlm_bench(bench_bulk qlm_appcore)
