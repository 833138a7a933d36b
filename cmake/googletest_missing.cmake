message(FATAL_ERROR
  "GoogleTest was not found when this build was configured, so no test was built.\n"
  "Install it (Debian: sudo apt-get install libgtest-dev), then configure again.")
