// placeholder: the fixture builder
