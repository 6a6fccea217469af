# Fuzz targets of the application layer.
norvo_add_fuzzer(xml SOURCES ${PROJECT_SOURCE_DIR}/fuzz/app/xml_fuzz.cpp LIBS norvo_app_xml)
# global.xml and the profile files through the application object: load, save, load again.
norvo_add_fuzzer(app_settings SOURCES ${PROJECT_SOURCE_DIR}/fuzz/app/fuzz_app_settings.cpp LIBS norvo_app)
