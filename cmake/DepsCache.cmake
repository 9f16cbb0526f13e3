# Where the dependency scripts keep their builds, as scripts/debian-sources.sh
# names it: $ZUZ_DEPS_CACHE, else $XDG_CACHE_HOME/zuzuvezi, else ~/.cache/zuzuvezi.
# Sets `out` to the environment's override_env when given, else to that
# folder's `name` (a stable link to the current keyed build).
function(zuz_deps_cache_path out override_env name)
  if(DEFINED ENV{${override_env}})
    set(path "$ENV{${override_env}}")
  elseif(DEFINED ENV{ZUZ_DEPS_CACHE})
    set(path "$ENV{ZUZ_DEPS_CACHE}/${name}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(path "$ENV{XDG_CACHE_HOME}/zuzuvezi/${name}")
  else()
    set(path "$ENV{HOME}/.cache/zuzuvezi/${name}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
