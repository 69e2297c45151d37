qlm_bench(bench_capture qlm_editor)
