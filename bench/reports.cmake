qlm_bench(bench_reports qlm_data)
