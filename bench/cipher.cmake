qlm_bench(bench_cipher qlm_storage)
