# The JavaScript that the markdown renderer runs in its own script engine (MathJax, for TeX), brought
# in at configure time from the pinned lock file in third_party/npm and compiled
# into the formula engine's module library (mathengine/) as a Qt resource. node_modules lives in the build folder, never in the
# source tree.
set(KESTRINE_NPM_SOURCE ${CMAKE_SOURCE_DIR}/third_party/npm)
set(KESTRINE_NPM_DIR ${CMAKE_BINARY_DIR}/third_party/npm)
set(KESTRINE_NPM_STAMP ${KESTRINE_NPM_DIR}/node_modules/.kestrine-lock)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${KESTRINE_NPM_SOURCE}/package.json ${KESTRINE_NPM_SOURCE}/package-lock.json)

file(SHA256 ${KESTRINE_NPM_SOURCE}/package-lock.json kestrine_lock_hash)
set(kestrine_installed_hash "")
if(EXISTS ${KESTRINE_NPM_STAMP})
  file(READ ${KESTRINE_NPM_STAMP} kestrine_installed_hash)
endif()
if(NOT kestrine_installed_hash STREQUAL kestrine_lock_hash)
  find_program(NPM_PROGRAM npm REQUIRED)
  file(MAKE_DIRECTORY ${KESTRINE_NPM_DIR})
  file(COPY ${KESTRINE_NPM_SOURCE}/package.json ${KESTRINE_NPM_SOURCE}/package-lock.json
    DESTINATION ${KESTRINE_NPM_DIR})
  message(STATUS "Installing the pinned script packages (npm ci) into ${KESTRINE_NPM_DIR}")
  # --ignore-scripts: nothing from the registry runs here; the packages are only read as files.
  execute_process(
    COMMAND ${NPM_PROGRAM} ci --ignore-scripts --no-audit --no-fund
    WORKING_DIRECTORY ${KESTRINE_NPM_DIR}
    RESULT_VARIABLE kestrine_npm_result)
  if(NOT kestrine_npm_result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${KESTRINE_NPM_DIR} (exit ${kestrine_npm_result}); "
                        "MathJax is needed to build the markdown renderer.")
  endif()
  file(WRITE ${KESTRINE_NPM_STAMP} ${kestrine_lock_hash})
endif()

set(kestrine_modules ${KESTRINE_NPM_DIR}/node_modules)
set(kestrine_script_files
  "mathjax/startup.js=${kestrine_modules}/mathjax/es5/startup.js"
  "mathjax/core.js=${kestrine_modules}/mathjax/es5/core.js"
  "mathjax/adaptors/liteDOM.js=${kestrine_modules}/mathjax/es5/adaptors/liteDOM.js"
  "mathjax/input/tex-full.js=${kestrine_modules}/mathjax/es5/input/tex-full.js"
  "mathjax/output/svg.js=${kestrine_modules}/mathjax/es5/output/svg.js"
  "mathjax/output/svg/fonts/tex.js=${kestrine_modules}/mathjax/es5/output/svg/fonts/tex.js")
file(GLOB kestrine_own_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/mathengine/*.js)
foreach(script IN LISTS kestrine_own_scripts)
  get_filename_component(script_name ${script} NAME)
  list(APPEND kestrine_script_files "kestrine/${script_name}=${script}")
endforeach()

set(kestrine_qrc_entries "")
foreach(entry IN LISTS kestrine_script_files)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 alias)
  list(GET pair 1 path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "Script file missing after npm ci: ${path}")
  endif()
  string(APPEND kestrine_qrc_entries "    <file alias=\"${alias}\">${path}</file>\n")
endforeach()
set(KESTRINE_SCRIPT_QRC ${CMAKE_BINARY_DIR}/generated/script_assets.qrc)
file(CONFIGURE OUTPUT ${KESTRINE_SCRIPT_QRC} CONTENT
"<RCC>\n  <qresource prefix=\"/script\">\n${kestrine_qrc_entries}  </qresource>\n</RCC>\n")
