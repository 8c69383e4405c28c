# The programs' usage texts are text files beside the code that prints
# them, kept as they print (no quoting, no escapes). Each becomes a C++
# constant of the same bytes, declared in src/cli/shared/usage_texts.h;
# editing a text reconfigures the build.
function(velmar_usage_text target name file)
  set(VELMAR_TEXT_SOURCE ${file})
  set(VELMAR_TEXT_NAME ${name})
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${file} VELMAR_TEXT)
  string(FIND "${VELMAR_TEXT}" ")usage-text\"" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${file} holds the end of its own quotation: )usage-text\"")
  endif()
  set(made ${CMAKE_CURRENT_BINARY_DIR}/usage_texts/${name}.cpp)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/usage_text.cpp.in ${made} @ONLY)
  target_sources(${target} PRIVATE ${made})
endfunction()
