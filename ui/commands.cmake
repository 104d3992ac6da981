target_sources(ecmui PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/fMainCommands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fMainDownload.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fMainFile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DownloadSession.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DownloadSession.h
  ${CMAKE_CURRENT_SOURCE_DIR}/CommandGuard.cpp ${CMAKE_CURRENT_SOURCE_DIR}/CommandGuard.h
  ${CMAKE_CURRENT_SOURCE_DIR}/DownloadProgress.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DownloadProgress.h
  ${CMAKE_CURRENT_SOURCE_DIR}/fSurvey.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fSurvey.h
  ${CMAKE_CURRENT_SOURCE_DIR}/BlinkShape.cpp ${CMAKE_CURRENT_SOURCE_DIR}/BlinkShape.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ShapeCircle.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ShapeCircle.h
)
