# Decodes a scene pack with protoc against Scene.proto; fails on any error.
execute_process(
  COMMAND ${PROTOC} --decode=ScenePack.Scene -I ${PROTO_DIR} ${PROTO_DIR}/Scene.proto
  INPUT_FILE ${PACK}
  OUTPUT_VARIABLE decoded
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "protoc cannot decode ${PACK}: ${errors}")
endif()
string(FIND "${decoded}" "geomObject" found)
if(found EQUAL -1)
  message(FATAL_ERROR "protoc decoded ${PACK} but found no geometry objects")
endif()
