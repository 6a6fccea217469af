# Fuzz targets of the application layer.
norvo_add_fuzzer(xml SOURCES ${PROJECT_SOURCE_DIR}/fuzz/app/xml_fuzz.cpp LIBS norvo_app_xml)
