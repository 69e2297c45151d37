# Sourced by the build scripts once they have set root (the tree's top folder): installs what the
# build needs, brings in the moc stamp refresh, sets up the compiler cache and sets jobs, the build
# and test parallelism (QLM_JOBS, default: all cores).
"$root/scripts/deps.sh"
. "$root/scripts/automoc_stamps.sh"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Several checkouts of the tree share one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
jobs="${QLM_JOBS:-$(nproc)}"
