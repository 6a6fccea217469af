# Fuzz targets of the window-free parts of the chat windows.
norvo_add_fuzzer(chat_display SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/fuzz_chat_display.cpp LIBS norvo_ui_chat)
