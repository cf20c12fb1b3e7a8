# brivane_embed_assets(TARGET <target> DIRECTORY <dir>)
# Packs every file under DIRECTORY into a generated source compiled into TARGET.
add_executable(brivane-assetpack ${CMAKE_CURRENT_LIST_DIR}/assetpack/main.cpp)
target_link_libraries(brivane-assetpack PRIVATE PkgConfig::BROTLI)

function(brivane_embed_assets)
  cmake_parse_arguments(ARG "" "TARGET;DIRECTORY" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${ARG_DIRECTORY}" "${ARG_DIRECTORY}/*")
  list(SORT files)
  list(TRANSFORM files PREPEND "${ARG_DIRECTORY}/" OUTPUT_VARIABLE absolute)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/EmbeddedAssets.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND brivane-assetpack "${output}" "${ARG_DIRECTORY}" ${files}
    DEPENDS brivane-assetpack ${absolute}
    COMMENT "Packing embedded assets"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${output}")
endfunction()
