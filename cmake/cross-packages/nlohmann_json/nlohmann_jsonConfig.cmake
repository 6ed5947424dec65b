# nlohmann-json for a cross build: Debian's header-only package, without the rest of /usr/include.
include(${CMAKE_CURRENT_LIST_DIR}/../VornHostHeaders.cmake)
vorn_import_host_headers(nlohmann_json::nlohmann_json nlohmann)
