# `cargo test` as one CTest entry per package and test target (unit tests,
# each integration test, doctests, binaries, examples), read from
# `cargo metadata`, so that a failing target names itself and hides none of
# the others.
#
#   velm_cargo_tests(PREFIX [VAR=VALUE...])
#
# adds `PREFIX.PACKAGE.lib`, `.doc`, `.test.NAME`, `.bin.NAME` and
# `.example.NAME`, each running `cargo test -p PACKAGE <target> --no-fail-fast`
# with the given environment. Entries of one prefix share a target
# directory: Cargo's lock on it serialises their builds (each builds only
# its own target and what that needs) and lets their tests run side by side.

set(VELM_CARGO_TARGETS "")
execute_process(
  COMMAND ${CARGO} metadata --no-deps --format-version 1 --offline
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE velm_metadata ERROR_VARIABLE velm_metadata_error RESULT_VARIABLE velm_metadata_status)
if(NOT velm_metadata_status EQUAL 0)
  message(WARNING "cargo metadata failed, so the Cargo tests run as one entry:\n${velm_metadata_error}")
else()
  string(JSON velm_packages LENGTH "${velm_metadata}" packages)
  math(EXPR velm_last_package "${velm_packages} - 1")
  foreach(p RANGE ${velm_last_package})
    string(JSON package GET "${velm_metadata}" packages ${p} name)
    string(JSON manifest GET "${velm_metadata}" packages ${p} manifest_path)
    cmake_path(GET manifest PARENT_PATH package_dir)
    # A new manifest entry or a new auto-discovered target file adds an entry.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
    file(GLOB unused CONFIGURE_DEPENDS ${package_dir}/tests/*.rs ${package_dir}/src/bin/*.rs
         ${package_dir}/examples/*.rs)
    string(JSON targets LENGTH "${velm_metadata}" packages ${p} targets)
    math(EXPR last_target "${targets} - 1")
    foreach(t RANGE ${last_target})
      string(JSON name GET "${velm_metadata}" packages ${p} targets ${t} name)
      string(JSON kind GET "${velm_metadata}" packages ${p} targets ${t} kind 0)
      string(JSON test GET "${velm_metadata}" packages ${p} targets ${t} test)
      string(JSON doctest GET "${velm_metadata}" packages ${p} targets ${t} doctest)
      if(kind MATCHES "^(lib|rlib|dylib|proc-macro)$")
        if(test)
          list(APPEND VELM_CARGO_TARGETS "${package}|lib|--lib")
        endif()
        if(doctest)
          list(APPEND VELM_CARGO_TARGETS "${package}|doc|--doc")
        endif()
      elseif(kind STREQUAL "test" OR kind STREQUAL "example" OR (kind STREQUAL "bin" AND test))
        # A target with required features is built with them, as
        # `cargo test --workspace` would when they are on.
        set(features "")
        string(JSON required ERROR_VARIABLE no_features
               GET "${velm_metadata}" packages ${p} targets ${t} required-features)
        if(NOT no_features)
          string(JSON count LENGTH "${required}")
          if(count GREATER 0)
            math(EXPR last "${count} - 1")
            foreach(f RANGE ${last})
              string(JSON feature GET "${required}" ${f})
              list(APPEND features ${feature})
            endforeach()
            list(JOIN features "," features)
            set(features " --features ${features}")
          endif()
        endif()
        list(APPEND VELM_CARGO_TARGETS "${package}|${kind}.${name}|--${kind} ${name}${features}")
      endif()
    endforeach()
  endforeach()
endif()

function(velm_cargo_tests prefix)
  if(NOT VELM_CARGO_TARGETS)
    add_test(NAME ${prefix} COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
             ${CARGO} test --workspace --no-fail-fast WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${prefix} PROPERTIES TIMEOUT 3600 LABELS rust)
    return()
  endif()
  foreach(entry IN LISTS VELM_CARGO_TARGETS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 package)
    list(GET fields 1 what)
    list(GET fields 2 selector)
    separate_arguments(selector UNIX_COMMAND "${selector}")
    add_test(NAME ${prefix}.${package}.${what}
             COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
                     ${CARGO} test -p ${package} ${selector} --no-fail-fast
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${prefix}.${package}.${what} PROPERTIES TIMEOUT 3600 LABELS rust)
  endforeach()
endfunction()
