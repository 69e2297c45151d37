qlm_bench(bench_print qlm_print Qt6::Widgets)
