qlm_bench(bench_links qlm_exchange)
