# Warnings are errors in the project's own code.
function(zuz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
