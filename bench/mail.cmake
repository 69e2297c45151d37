qlm_bench(bench_mail qlm_exchange Qt6::Widgets)
