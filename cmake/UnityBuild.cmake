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
# Off by default: with optimisation on, batches saved about a fifth of the
# compile time, and a file added to a folder can move a clash into a batch
# that built before. Turn it on with -DRUNNER_UNITY_BUILD=ON.
option(RUNNER_UNITY_BUILD "Compile the runner's libraries in unity batches" OFF)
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
)

# runner_unity_batches(TARGET): TARGET's sources in unity batches, but for
# the files of RUNNER_UNITY_ALONE. Call it in the folder that adds TARGET.
function(runner_unity_batches target)
  if(NOT RUNNER_UNITY_BUILD)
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
