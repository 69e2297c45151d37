qlm_bench(bench_addrdata qlm_data)
