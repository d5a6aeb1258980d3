# The images drawn above, decoded once more at build time into
# share/velumo/images.atlas and images@2x.atlas (the second resolution), whose
# pixels the program reads as they are instead of inflating each file. The PNG
# files stay: the atlas only saves decoding.
add_executable(velumo_image_atlas_generator ImageAtlasGenerator.cpp)
target_include_directories(velumo_image_atlas_generator PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(velumo_image_atlas_generator PRIVATE Qt6::Gui)

set(atlas_folders . skins ribbon images)
set(atlas_inputs ${VELUMO_SKIN_DIR}/skins.list ${template_images} ${service_images} ${VELUMO_SHARE_DIR}/velumo.png)
set(atlas_makers velumo_skins velumo_template_images velumo_service_images velumo_icons)
if(TARGET velumo_ribbon_icons)
  list(APPEND atlas_inputs ${VELUMO_RIBBON_ICON_DIR}/ribbon-icons.list ${brush_previews})
  list(APPEND atlas_makers velumo_ribbon_icons velumo_brush_previews)
else()
  list(REMOVE_ITEM atlas_folders ribbon)
endif()
set(brush_groups)
foreach(entry IN LISTS brush_entries)
  get_filename_component(group ${entry} DIRECTORY)
  list(APPEND brush_groups brushes/brushes/${group})
endforeach()
list(REMOVE_DUPLICATES brush_groups)
list(APPEND atlas_folders ${brush_groups})

set(VELUMO_IMAGE_ATLAS ${VELUMO_SHARE_DIR}/images.atlas ${VELUMO_SHARE_DIR}/images@2x.atlas)
add_custom_command(
  OUTPUT ${VELUMO_IMAGE_ATLAS}
  COMMAND ${CMAKE_COMMAND} -E env ${VELUMO_GENERATOR_ENV} $<TARGET_FILE:velumo_image_atlas_generator> ${VELUMO_SHARE_DIR} ${atlas_folders}
  DEPENDS velumo_image_atlas_generator ${atlas_inputs}
  VERBATIM)
add_custom_target(velumo_image_atlas ALL DEPENDS ${VELUMO_IMAGE_ATLAS})
add_dependencies(velumo_image_atlas ${atlas_makers})
add_dependencies(velumo_resources velumo_image_atlas)
