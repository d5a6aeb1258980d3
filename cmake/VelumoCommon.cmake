# Flags and helpers shared by every target of the project.

add_compile_options(-Wall -Wextra)
# Every target of this project is our own code, so a warning anywhere is
# ours to mend; CI turns this on so that a new one fails the build.
if(VELUMO_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(VELUMO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The two sanitizer runtimes cannot share a process.
if(VELUMO_THREAD_SANITIZE)
  if(VELUMO_SANITIZE)
    message(FATAL_ERROR "VELUMO_THREAD_SANITIZE and VELUMO_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The build runs image generators of ours: on the offscreen platform, and
# in a ThreadSanitizer tree with the toolkit's own threads' bookkeeping,
# which the sanitizer cannot see into, left out of its reports.
set(VELUMO_GENERATOR_ENV QT_QPA_PLATFORM=offscreen)
if(VELUMO_THREAD_SANITIZE)
  list(APPEND VELUMO_GENERATOR_ENV "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/tsan.supp")
endif()

# Fuzzing is only as good as its coverage feedback: instrument every target,
# not just the fuzz entry points.
if(VELUMO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(CMAKE_AUTOMOC ON)

# velumo_moc_own_headers() : every target's moc is given only the tree's own
# include folders. Given the toolkit's and the system's as well, as the
# build would, moc reads some four hundred of their headers for each of
# ours, two processor-seconds a header: minutes of each clean build. Its
# output is the same without them (checked file by file when this was
# written): what moc acts on in our classes is its own keywords, which it
# knows without the toolkit's headers, and the macros of our own headers,
# which it still reads.
function(velumo_moc_own_headers)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  set(wrapper ${PROJECT_BINARY_DIR}/moc-own-headers)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-own-headers.in ${wrapper}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE @ONLY)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
  endwhile()
endfunction()

# velumo_add_library(NAME DIR... ) : a shared library built from every source
# below the given folders, so adding a file needs no edit here.
function(velumo_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.h ${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Shared libraries find their siblings next to themselves. Their inline
# member functions stay inside each binary that uses them: exported, every
# one is a name in the library's symbol table that the loader reads and
# keeps resident at start-up, for calls that are made within the binary
# anyway. (Static variables inside them stay one per process.)
function(velumo_shared_library_rpath target)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN"
    CXX_VISIBILITY_PRESET default
    VISIBILITY_INLINES_HIDDEN ON)
  install(TARGETS ${target} LIBRARY DESTINATION ${VELUMO_LIBRARY_DIR})
  velumo_autogen_follow_sources(${target})
endfunction()

# The code generator for Qt's meta-objects only re-runs when a file it
# already knew changes, so a newly globbed header would go unseen in an
# existing build tree. When a target's source list changes, drop the
# generator's time stamp so that it runs again.
function(velumo_autogen_follow_sources target)
  get_target_property(sources ${target} SOURCES)
  string(SHA1 digest "${sources}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  if(DEFINED VELUMO_SOURCES_DIGEST_${target} AND NOT VELUMO_SOURCES_DIGEST_${target} STREQUAL digest)
    file(REMOVE ${stamp})
  endif()
  set(VELUMO_SOURCES_DIGEST_${target} ${digest} CACHE INTERNAL "")
endfunction()

# Start-up spends much of its loading time on relocations. Relative ones
# packed into a bitmap take a fraction of the pages to read, and a file
# that calls its own functions directly, not through the symbol table,
# gives the loader fewer names to look up.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VELUMO_LINKER_PACKS_RELOCATIONS)
add_link_options("LINKER:-O1")
if(VELUMO_LINKER_PACKS_RELOCATIONS)
  add_link_options("LINKER:-z,pack-relative-relocs")
endif()
# Only functions: data (the singletons' instances) is still looked up, so
# it stays one per process.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-Bsymbolic-functions")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,-Bsymbolic-functions")

# velumo_precompile_headers(TARGET LAYER...) : with
# VELUMO_PRECOMPILED_HEADERS, the target's sources are compiled against one
# precompiled copy of the standard, toolkit and test-framework headers they
# include most; parsing those again for each file is about half of a clean
# build's processor time. LAYER names what the target links: core, gui,
# widgets, tests. Off by default: every file then still has to name what it
# includes, which a build with the option on cannot check, and a compiler
# cache leaves files that use a precompiled header uncached unless told to
# be sloppy about it (tools/velumo-test tells it).
function(velumo_precompile_headers target)
  if(NOT VELUMO_PRECOMPILED_HEADERS OR NOT TARGET ${target})
    return()
  endif()
  set(headers <algorithm> <cmath> <cstdint> <cstring> <functional> <memory> <optional> <vector>)
  foreach(layer IN LISTS ARGN)
    if(layer STREQUAL "core")
      list(APPEND headers <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
        <QPointer> <QString> <QStringList> <QTimer> <QUrl>)
    elseif(layer STREQUAL "gui")
      list(APPEND headers <QColor> <QImage> <QPainter> <QPainterPath> <QRectF> <QMouseEvent>)
    elseif(layer STREQUAL "widgets")
      list(APPEND headers <QApplication> <QLabel> <QWidget>)
    elseif(layer STREQUAL "tests")
      list(APPEND headers <gtest/gtest.h>)
    else()
      message(FATAL_ERROR "velumo_precompile_headers: unknown layer ${layer}")
    endif()
  endforeach()
  list(TRANSFORM headers REPLACE "^(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:\\1$<ANGLE-R>>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# velumo_link_in_startup_order(TARGET LIST [COMPILED_WITH...]) : the
# functions named in cmake/startup-order/LIST (what start-up runs, written
# by tools/startup-order) are linked side by side at the start of TARGET's
# code. The kernel maps code a block of pages at a time; start-up's
# functions scattered among thousands of others would keep most of the
# binary's code resident. Each function gets a section of its own to be
# placed by (in TARGET and in the static libraries named after it, whose
# code TARGET links). A name the list holds that no longer exists matches
# nothing, and a function it lacks goes with the rest. Only a linker that
# shows its own script (GNU ld) is given one: the same script, with the
# list's sections first in its .text, so that the code stays in one .text
# as debuggers and profilers expect.
function(velumo_link_in_startup_order target list)
  set(list_file ${PROJECT_SOURCE_DIR}/cmake/startup-order/${list})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(kind -shared)
  else()
    set(kind -pie)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${kind} -Wl,--verbose -o ${CMAKE_CURRENT_BINARY_DIR}/${target}-no-input
    OUTPUT_VARIABLE verbose ERROR_QUIET RESULT_VARIABLE ignored)
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}-no-input)
  string(REGEX MATCH "\n=+\n(.*)\n=+\n" found "${verbose}")
  set(default_script "${CMAKE_MATCH_1}")
  set(text_start "\n  \\.text +:\n  {\n")
  if(NOT found OR NOT default_script MATCHES "${text_start}")
    message(STATUS "${target}: the linker shows no script of its own; start-up's code is not gathered")
    return()
  endif()
  file(STRINGS ${list_file} names REGEX "^[A-Za-z_][A-Za-z0-9_.$]*$")
  list(TRANSFORM names PREPEND "    *(.text.")
  list(TRANSFORM names APPEND ")")
  list(JOIN names "\n" patterns)
  # The program's entry and the static constructors (.text.startup) run at
  # start-up too, and so does the compiler's own run-time code linked in
  # (the processor's features are read before main), which sits last in
  # .text otherwise.
  string(REGEX REPLACE "${text_start}"
    "\n  .text           :\n  {\n    /* Start-up's code, from cmake/startup-order/${list} */\n    *(.text.startup .text.startup.*)\n    *libgcc.a:*(.text .text.*)\n${patterns}\n"
    script_text "${default_script}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-startup-order.ld)
  file(CONFIGURE OUTPUT ${script} CONTENT "${script_text}\n" @ONLY)
  foreach(compiled IN ITEMS ${target} ${ARGN})
    target_compile_options(${compiled} PRIVATE -ffunction-sections)
  endforeach()
  target_link_options(${target} PRIVATE "LINKER:-T,${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# velumo_unity_build(TARGET...) : with VELUMO_UNITY_BUILD, each target's
# sources are compiled in batches of VELUMO_UNITY_BATCH_SIZE, each batch
# one source that includes them. A clean build then reads the headers the
# batch shares once, not once per file (and gcc maps the precompiled
# header once per batch), at the cost of compiling a whole batch again
# when one of its files changes: CI turns it on, a developer's tree is
# built file by file. A source with options or definitions of its own is
# compiled alone, as before. The files of a target share one scope in a
# batch, so names private to a file (in an anonymous namespace, static)
# must differ from the other files' of the same target.
function(velumo_unity_build)
  if(NOT VELUMO_UNITY_BUILD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${VELUMO_UNITY_BATCH_SIZE})
      # gcc warns of a type whose base or member is of a type private to
      # the file when the type is written in a header, which each file
      # that includes it would see differently. A batch includes its
      # sources as if they were headers, yet each is still in one batch
      # only; a build file by file keeps the warning for real headers.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
  endforeach()
endfunction()
