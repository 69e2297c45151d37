qlm_bench(bench_session qlm_data)
