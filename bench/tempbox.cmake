qlm_bench(bench_tempbox qlm_appcore)
