# Resources embedded into a program, listed in a manifest (resources/manifest-*.txt):
# one resource per line, "TYPE NAME SOURCE"; "#" starts a comment.
#   TYPE    a name (CONTROLFILE, XML, OGG, ...) or a decimal id (10 = RT_RCDATA)
#   NAME    a name (stored upper-cased, matched without regard to case) or a decimal id
#   SOURCE  a path relative to the manifest's folder, or @generated/<path> for a file
#           that a build step writes to ${CMAKE_BINARY_DIR}/generated/<path>
# quellmoor_add_resources(<executable> <manifest>) turns the manifest into an
# assembler file: the data of every source (.incbin) and the table that the Win32
# layer's resource functions read (platform/win32/resources/ResourceTable.h).
# Call it in the folder that defines the executable. A build step that writes
# generated content registers its target with quellmoor_generated_content(<target>).

add_custom_target(quellmoor_generated_content)

function(quellmoor_generated_content target)
  add_dependencies(quellmoor_generated_content ${target})
endfunction()

# Text as an assembler string literal.
function(_quellmoor_asm_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A type or name as a table word: a decimal id as itself, a name as a label of its string.
function(_quellmoor_resource_id out_word out_strings token label)
  if(token MATCHES "^[0-9]+$")
    if(token LESS 1 OR token GREATER 65535)
      message(FATAL_ERROR "Resource id ${token} is outside 1..65535")
    endif()
    set(${out_word} "${token}" PARENT_SCOPE)
    set(${out_strings} "" PARENT_SCOPE)
  else()
    string(TOUPPER "${token}" upper)
    _quellmoor_asm_string(literal "${upper}")
    set(${out_word} "${label}" PARENT_SCOPE)
    set(${out_strings} "${label}:\n  .asciz ${literal}\n" PARENT_SCOPE)
  endif()
endfunction()

function(quellmoor_add_resources target manifest)
  get_filename_component(manifest "${manifest}" ABSOLUTE)
  get_filename_component(manifest_dir "${manifest}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  # CMake lists split at ";", so a manifest must not use it.
  file(READ "${manifest}" text)
  if(text MATCHES ";")
    message(FATAL_ERROR "${manifest}: \";\" is not allowed in a manifest")
  endif()
  file(STRINGS "${manifest}" lines)

  set(data "")
  set(strings "")
  set(table "")
  set(keys "")
  set(sources "")
  set(count 0)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+(.+)$")
      message(FATAL_ERROR "${manifest}: expected \"TYPE NAME SOURCE\" in the line \"${line}\"")
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(source "${CMAKE_MATCH_3}")

    string(TOUPPER "${type}|${name}" key)
    if(key IN_LIST keys)
      message(FATAL_ERROR "${manifest}: the resource ${type} ${name} is listed twice")
    endif()
    list(APPEND keys "${key}")

    if(source MATCHES "^@generated/(.+)$")
      set(path "${CMAKE_BINARY_DIR}/generated/${CMAKE_MATCH_1}")
    else()
      set(path "${manifest_dir}/${source}")
      if(NOT EXISTS "${path}")
        message(FATAL_ERROR "${manifest}: the source of ${type} ${name} does not exist: ${path}")
      endif()
    endif()
    list(APPEND sources "${path}")

    _quellmoor_resource_id(type_word type_string "${type}" ".Lqm_type_${count}")
    _quellmoor_resource_id(name_word name_string "${name}" ".Lqm_name_${count}")
    _quellmoor_asm_string(path_literal "${path}")
    string(APPEND strings "${type_string}${name_string}")
    string(APPEND data "  .balign 16\n.Lqm_data_${count}:\n  .incbin ${path_literal}\n.Lqm_end_${count}:\n  .byte 0\n")
    string(APPEND table "  .quad ${type_word}, ${name_word}, .Lqm_data_${count}, .Lqm_end_${count} - .Lqm_data_${count}\n")
    math(EXPR count "${count} + 1")
  endforeach()

  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S")
  file(GENERATE OUTPUT "${asm}" CONTENT
"/* Generated from ${manifest}; do not edit. */
  .section .rodata.qm_resources, \"a\"
${data}${strings}
  .section .data.rel.ro.qm_resources, \"aw\"
  .balign 8
.Lqm_table:
${table}
  .globl QmResources
  .type QmResources, @object
  .size QmResources, 16
QmResources:
  .quad .Lqm_table, ${count}

  .section .note.GNU-stack, \"\", @progbits
")
  target_sources(${target} PRIVATE "${asm}")
  set_source_files_properties("${asm}" PROPERTIES LANGUAGE ASM OBJECT_DEPENDS "${sources}")
  add_dependencies(${target} quellmoor_generated_content)
endfunction()
