# cmake -DDOC=<markdown file> -DFILE=<source file> -P CheckSnippet.cmake
# Passes when the document shows the source file whole, byte for byte, as one
# fenced code block, so that code shown to a reader is code that CI builds.
file(READ "${DOC}" doc)
file(READ "${FILE}" code)
get_filename_component(name "${FILE}" NAME)
string(FIND "${doc}" "\n```cpp\n${code}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DOC} has no ```cpp block that is exactly ${name}: "
    "copy the file into the block again")
endif()
