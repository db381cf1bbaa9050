# Installs the editor's packages from the lockfile (npm ci) into WORK and
# bundles editor.js into BUNDLE with esbuild. Never fails the build: without
# npm, its registry or a working bundle, the old bundle is removed and the
# studio page falls back to a plain text area.
file(MAKE_DIRECTORY ${WORK})
file(REMOVE ${BUNDLE})
set(stamp ${WORK}/bundle.stamp)
find_program(NPM npm)
if(NOT NPM)
  message(STATUS "npm not found: the studio page uses its plain text area")
  file(WRITE ${stamp} "no npm\n")
  return()
endif()
foreach(file package.json package-lock.json editor.js)
  configure_file(${EDITOR_SOURCE}/${file} ${WORK}/${file} COPYONLY)
endforeach()
# npm ci again only when the lockfile changed.
file(SHA256 ${WORK}/package-lock.json lock_hash)
set(installed_hash "")
if(EXISTS ${WORK}/node_modules/.installed-lock)
  file(READ ${WORK}/node_modules/.installed-lock installed_hash)
endif()
if(NOT installed_hash STREQUAL lock_hash)
  # A registry that does not answer must not hold the build for long.
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error --fetch-timeout=60000 --fetch-retries=1
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE installed TIMEOUT 300)
  if(NOT installed EQUAL 0)
    message(WARNING "npm ci of the studio's editor failed: the studio page uses its plain text area")
    file(WRITE ${stamp} "npm ci failed\n")
    return()
  endif()
  file(WRITE ${WORK}/node_modules/.installed-lock ${lock_hash})
endif()
execute_process(COMMAND ${WORK}/node_modules/.bin/esbuild ${WORK}/editor.js --bundle --format=esm
                        --minify --target=chrome100,firefox100,safari15 --outfile=${BUNDLE}
                        --log-level=warning
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE bundled)
if(NOT bundled EQUAL 0)
  file(REMOVE ${BUNDLE})
  message(WARNING "esbuild could not bundle the studio's editor: the studio page uses its plain text area")
  file(WRITE ${stamp} "bundle failed\n")
  return()
endif()
file(WRITE ${stamp} "bundled\n")
