# Unity builds: a target's sources are compiled in batches, each batch one
# translation unit that includes a few source files, so the headers they
# share are parsed and their templates instantiated once a batch rather than
# once a file. Optimised code generation still dominates: the 48 files of
# Files/Function took 78 s of CPU in batches (11 of them alone) against
# 95 s apart.
#
# Batches are formed in the order of the source list, so a file added to a
# folder moves later files into other batches: every file of a library must
# therefore compile beside every other. A name that two files of one folder
# define at file scope (in an anonymous namespace, static, or a macro) breaks
# that; such a file is compiled on its own (RUNNER_UNITY_ALONE below) until
# the names are told apart.
#
# The runner's libraries are off by default (-DRUNNER_UNITY_BUILD=ON): they
# gain little once they share a precompiled header, and .ci/unreached reads
# one object a source file. The test programs are on (-DRUNNER_UNITY_TESTS=OFF
# turns them off): compiled unoptimised, each file emits again every header
# function it uses; batches (with line tables only) took the release
# build's test programs from 629 s of CPU to 278 s, cold. The
# files compiled alone register their tests in another order than the
# folder's, so every test must leave the process as it found it (a suite
# that empties a shared table does so before its tests, not within one).
option(RUNNER_UNITY_BUILD "Compile the runner's libraries in unity batches" OFF)
option(RUNNER_UNITY_TESTS "Compile the test programs in unity batches" ON)
set(RUNNER_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

# Files compiled alone, relative to the source folder.
set(RUNNER_UNITY_ALONE
  Files/Code/Constants.cpp
  Files/Code/RValueText.cpp
  Files/Code/VMTranslate.cpp
  Files/javascript/JSArray.cpp
  Files/javascript/JSArrayCallbacks.cpp
  Files/javascript/JSArrayMethods.cpp
  Files/javascript/JSConversions.cpp
  Files/javascript/JSDate.cpp
  Files/javascript/JSFunction.cpp
  Files/javascript/JSMath.cpp
  Files/javascript/JSNumber.cpp
  Files/javascript/JSObjectConversions.cpp
  Files/javascript/JSRuntime.cpp
  Files/javascript/JSString.cpp
  Files/Support/DS_MapText.cpp
  Files/Support/MD5.cpp
  Files/Function/Function_Achievement.cpp
  Files/Function/Function_Action.cpp
  Files/Function/Function_DS_Grid.cpp
  Files/Function/Function_Date.cpp
  Files/Function/Function_IAP.cpp
  Files/Function/Function_Instance.cpp
  Files/Function/Function_NoEffect.cpp
  Files/Function/Function_Object.cpp
  Files/Function/Function_Platform.cpp
  Files/Function/Function_ResourceBackgrounds.cpp
  Files/Function/Function_ResourceSprites.cpp
  Host/Dialogs/DialogText.cpp
  Host/Dialogs/InputDialog.cpp
  Host/Skeleton/Skeleton.cpp
  Host/Skeleton/SkeletonConstraints.cpp
  Files/Run/EventDispatch.cpp
  Files/Run/Function_Input.cpp
  Files/Run/GameCommandsRooms.cpp
  Files/IO/IniFile.cpp
  Files/Graphics/Bitmap32.cpp
  Files/Graphics/DebugOverlay.cpp
  Files/Graphics/DrawShapes.cpp
  Files/Graphics/ImagePNG.cpp
  Files/Graphics/ImagePNGWrite.cpp
  Files/Graphics/Prim3D.cpp
  Files/Graphics/ShaderBuiltins.cpp
  Files/Graphics/SpriteDrawBuiltins.cpp
  Files/Graphics/SurfaceBuiltins.cpp
  Files/Graphics/VertexBufferBuiltins.cpp
  Files/Graphics_API/Shader.cpp
  Files/Variable/BuiltinVariables_Global.cpp
  Files/Object/InstanceBBox.cpp
  Files/Motion/MotionGrid.cpp
  Files/Networking/ReliableUdp.cpp
  Files/Networking/qbServer.cpp
  Files/Sound/Audio_Main.cpp
  Files/Sound/Audio_Ogg.cpp
  Files/Font/FontDraw.cpp
  Files/Particle/ParticleDraw.cpp
  Files/Steam/SteamLeaderboards.cpp
  Files/Steam/SteamUGC.cpp
  Files/Physics/Function_PhysicsJoints.cpp
  Files/Physics/Function_PhysicsParticles.cpp
  Files/Physics/PhysicsJoint.cpp
  Files/Physics/PhysicsJointCreate.cpp
  Files/Physics/PhysicsObject.cpp
  Files/Physics/PhysicsParticles.cpp
  Files/Physics/PhysicsVariables.cpp
  Files/Debug/Debug_GameData.cpp
  # Test files whose helpers share a name with a neighbour's.
  tests/Files/Code/VMInterpreterTest.cpp
  tests/Files/Function/AchievementGameTest.cpp
  tests/Files/Function/PlatformBuiltinsGameTest.cpp
  tests/Files/Graphics/D3DGameTest.cpp
  tests/Files/Graphics/ImageDecodeTest.cpp
  tests/Files/Graphics/SpriteDrawBuiltinsGameTest.cpp
  tests/Files/Networking/TcpGameTest.cpp
  tests/Files/Networking/UdpGameTest.cpp
  tests/Files/Object/GarbageCollectionTest.cpp
  tests/Files/Object/InstanceSaveTest.cpp
  tests/Files/Object/InstanceTest.cpp
  tests/Files/Physics/PhysicsInstanceBodyGameTest.cpp
  tests/Files/Physics/PhysicsJointGameTest.cpp
  tests/Files/Physics/PhysicsParticleGameTest.cpp
  tests/Files/Physics/PhysicsRefusalGameTest.cpp
  tests/Files/Room/RoomSaveTest.cpp
  tests/Files/Run/InputRecordGameTest.cpp
  tests/Files/Sound/LegacySoundGameTest.cpp
  tests/Files/Sound/SyncGroupGameTest.cpp
  tests/Files/Sound/WaveOutputGameTest.cpp
  tests/Files/Variable/BuiltinVariablesInstanceTest.cpp
  tests/Files/Variable/VariableAccessTest.cpp
  tests/Files/javascript/JSConversionsTest.cpp
  tests/Files/javascript/JSStandardMethodTableTest.cpp
  tests/Files/javascript/LibraryMembersGameTest.cpp
  tests/Files/javascript/StandardLibraryGameTest.cpp
)

# runner_unity_batches(TARGET [TESTS]): TARGET's sources in unity batches
# (when RUNNER_UNITY_BUILD is on, or RUNNER_UNITY_TESTS for a test program),
# but for the files of RUNNER_UNITY_ALONE. Call it in the folder that adds
# TARGET.
function(runner_unity_batches target)
  if("TESTS" IN_LIST ARGN)
    set(wanted ${RUNNER_UNITY_TESTS})
  else()
    set(wanted ${RUNNER_UNITY_BUILD})
  endif()
  if(NOT wanted)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${RUNNER_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  foreach(file ${RUNNER_UNITY_ALONE})
    if(${CMAKE_SOURCE_DIR}/${file} IN_LIST sources)
      set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
