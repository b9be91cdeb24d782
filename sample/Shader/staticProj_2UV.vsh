// staticProj_2UV: a mesh vertex of two coordinate sets with the
// projector's texture coordinates.
// Constants: c0-c3 world x view x projection; c4-c7 the projector matrix
// (object space to the projected texture's space).

vec4 vs_main()
{
    vec4 position = vec4(aPosition.xyz, 1.0);
    vTex0 = mat4(c[4], c[5], c[6], c[7]) * position;
    vColor0 = vec4(1.0);
    return mat4(c[0], c[1], c[2], c[3]) * position;
}
