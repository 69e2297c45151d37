qlm_bench(bench_sync qlm_exchange)
