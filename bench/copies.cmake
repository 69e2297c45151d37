qlm_bench(bench_copies qlm_data)
