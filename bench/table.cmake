qlm_bench(bench_table qlm_storage)
