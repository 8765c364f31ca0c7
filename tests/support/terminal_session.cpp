// placeholder: the terminal session
