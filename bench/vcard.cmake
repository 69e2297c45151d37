qlm_bench(bench_vcard qlm_exchange)
