qlm_bench(bench_lists qlm_data)
