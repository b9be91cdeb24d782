// staticProj_2UV: a mesh vertex in world x view x projection, its texture coordinates passed on
// Constants: c0-c3 the rows of world x view x projection

vec4 vs_main()
{
    vColor0 = vec4(1.0);
    vTex0 = aTexCoord0;
    vTex1 = aTexCoord1;
    return mat4(c[0], c[1], c[2], c[3]) * vec4(aPosition.xyz, 1.0);
}
