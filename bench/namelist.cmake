qlm_bench(bench_namelist qlm_appcore)
