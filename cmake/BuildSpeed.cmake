# What keeps the build fast on a 2-core machine: a compiler cache shared by
# every build folder and every clone, and a faster linker. Each is used when it
# is installed (scripts/setup installs both) and skipped otherwise.
include(CheckLinkerFlag)

option(QZR_CCACHE "Compile through ccache when it is installed" ON)
find_program(QZR_CCACHE_PROGRAM ccache)
if(QZR_CCACHE AND QZR_CCACHE_PROGRAM)
  # Paths under the source folder are hashed relative to it, and the working
  # folder not at all, so that a fresh clone elsewhere hits the cache of an
  # older one. The precompiled headers are rebuilt in every build folder, so
  # their time stamps are no reason to miss. A precompiled header is 150 to
  # 300 MB: the inode cache hashes each one once rather than once per file
  # that includes it, which halves a build that hits the cache.
  set(QZR_CCACHE_LAUNCHER
      env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_INODECACHE=true
      ${QZR_CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QZR_CCACHE_LAUNCHER})
endif()

foreach(linker mold lld)
  check_linker_flag(CXX -fuse-ld=${linker} QZR_HAS_LD_${linker})
  if(QZR_HAS_LD_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()
