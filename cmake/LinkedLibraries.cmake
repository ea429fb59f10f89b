# The libraries the core links, as targets that an executable can take shared (the default)
# or linked in: an executable whose property TOVANEL_LINKED_IN is ON gets ICU, MeCab and PCRE2
# from their static archives. A process that maps no shared objects of theirs starts some
# milliseconds sooner, which a command-line tool run once per query feels.
#   tovanel::icu_uc  tovanel::icu_i18n  tovanel::mecab  tovanel::pcre2  tovanel::absl
set(TOVANEL_LINKED_IN "$<BOOL:$<TARGET_PROPERTY:TOVANEL_LINKED_IN>>")

function(tovanel_library name shared)
  set(archives ${ARGN})
  add_library(tovanel_${name} INTERFACE)
  add_library(tovanel::${name} ALIAS tovanel_${name})
  if(archives)
    target_link_libraries(tovanel_${name} INTERFACE
      "$<$<NOT:${TOVANEL_LINKED_IN}>:${shared}>" "$<${TOVANEL_LINKED_IN}:${archives}>")
  else()
    target_link_libraries(tovanel_${name} INTERFACE ${shared})
  endif()
endfunction()

# Each archive, or nothing where the system has none (the shared library is taken then).
function(tovanel_find_archives out)
  set(found)
  foreach(name ${ARGN})
    find_library(TOVANEL_ARCHIVE_${name} NAMES lib${name}.a)
    if(NOT TOVANEL_ARCHIVE_${name})
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    list(APPEND found ${TOVANEL_ARCHIVE_${name}})
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# i18n before uc before data: an archive is searched once, where it stands on the line. ICU's
# archives want the dynamic loader's calls; all want threads. Both ICU targets take all three.
tovanel_find_archives(icu_archives icui18n icuuc icudata)
tovanel_find_archives(mecab_archives mecab)
tovanel_find_archives(pcre2_archives pcre2-16)
# What absl's flat_hash_map needs, each archive before those it uses.
tovanel_find_archives(absl_archives absl_raw_hash_set absl_hash absl_city absl_low_level_hash
                      absl_raw_logging_internal)
if(icu_archives)
  list(APPEND icu_archives ${CMAKE_DL_LIBS} Threads::Threads)
endif()
if(mecab_archives)
  list(APPEND mecab_archives Threads::Threads)
endif()
tovanel_library(icu_uc ICU::uc ${icu_archives})
tovanel_library(icu_i18n ICU::i18n ${icu_archives})
target_include_directories(tovanel_icu_uc INTERFACE ${ICU_INCLUDE_DIRS})
target_include_directories(tovanel_icu_i18n INTERFACE ${ICU_INCLUDE_DIRS})
tovanel_library(mecab ${MECAB_LIBRARY} ${mecab_archives})
target_include_directories(tovanel_mecab SYSTEM INTERFACE ${MECAB_INCLUDE_DIR})
tovanel_library(pcre2 PkgConfig::PCRE2 ${pcre2_archives})
target_include_directories(tovanel_pcre2 INTERFACE ${PCRE2_INCLUDE_DIRS})
target_compile_options(tovanel_pcre2 INTERFACE ${PCRE2_CFLAGS_OTHER})
tovanel_library(absl absl::flat_hash_map ${absl_archives})

# An executable with its libraries linked in, the C++ runtime too.
function(tovanel_link_in target)
  set_target_properties(${target} PROPERTIES TOVANEL_LINKED_IN ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
