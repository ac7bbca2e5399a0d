# Subsystem 8, above the lookup engine: the lists API with its list cache,
# the list exports and the lists interface. Its files live beside the lists
# engine, but it stands on the frame, the lookup interface and result
# objects, so it is an archive of its own, declared after them.
add_library(qvsdk_lists_api STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sdkmgr_api_lists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdkmgr_api_lists_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdkmgr_api_lists_serial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdkmgr_intf_listmanager.cpp)
target_include_directories(qvsdk_lists_api PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qvsdk_lists_api PUBLIC qvsdk_lookup qvsdk_response_map qvsdk_results qvsdk_serial qvsdk_frame
                                             qvsdk_lists qvsdk_datatree qvsl)
