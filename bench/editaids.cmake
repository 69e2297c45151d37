qlm_bench(bench_editaids qlm_editor)
