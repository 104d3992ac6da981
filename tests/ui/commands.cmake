# Tests of the unit commands, the survey dialog and the indicator animation.
ecm_add_ui_test(test_ui_blink BlinkShapeTest.cpp)
ecm_register_ui_test(test_ui_blink test_ui_blink)

# One window per process: the log manager starts once per run.
ecm_add_ui_test(test_ui_commands CommandsTest.cpp)
target_link_libraries(test_ui_commands PRIVATE ecm_fakeunit)
foreach(case
    connectSucceedsAndEnablesForGood connectAfterChoosingAnotherPort oldUnitIsRefusedAndPortClosed
    connectWithoutPortOpensConnectionPage portThatCannotBeOpened
    checkBatShowsTextsAndKeepsThemOnFailure setClockAsksAndReportsNothing
    clearMemoryAnsweredNoThenYes collectDataListsCoresAndFailureChangesNothing
    collectFailsWhenTheUnitVanishes collectCutShortByAHangUp collectCutShortBySilence
    cutDownloadOnAFullDiskGivesOneBox
    collectLargeMemoryKeepsEveryPacketLine collectShowsCountAndHoldsOtherCommands
    clickingCoreShowsItAndUnitsFollowSetup exportAllThenTickedCores
    exportFailureShowsErrorAndFreesTheWindow
    startWithoutDataNameOpensSettingsPage surveyThatPasses surveyClosedBeforeItStartsSendsNothing surveyFailsAtStepOne
    surveyFailsWhenNameEchoDiffers surveyAbortedInStepThree)
  ecm_register_ui_test(test_ui_commands.${case} test_ui_commands ${case})
endforeach()
